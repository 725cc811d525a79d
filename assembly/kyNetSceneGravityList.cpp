// Gravity-load lists: the gravity matrices of the nets and the gravity
// vector of a stage.

#include "kyNetScene.h"

#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyMainServices.h"
#include "common/kySessionLog.h"
#include "gaps/kyGravityList.h"

// Reads a gravity-load list, puts its matrices into the calculation nets and returns its gravity
// vector. The list is parsed first, then the file counts are compared with the free bodies, and
// only then are matrices loaded net by net, each net's old ones being saved before its read. A
// failure leaves through the result lambda, which hands out the code and the message; a net
// already changed gets its old matrices back first. Callers must look at the code, since the
// returned vector alone does not tell failure from success.
kyV3d kyNetScene::loadGravityFile(const QString& path, int* code, QString* error)
{
    QString why;
    // Captures why by reference, so the reason must be set before the call. Both out pointers may
    // be null.
    auto result = [&](kyGravityList::Result r) {
        if (code)
            *code = r;
        if (error)
            *error = QStringLiteral("The gravity-load list %1 cannot be used: %2").arg(shownPath(path), why);
        return kyV3d();
    };
    // The default net counts as net 0, so a set with two further nets accepts indices 0 to 2.
    // Without a net set the count is 0.
    const int netCount = netSet ? 1 + netSet->netCount() : 0;
    kyGravityList list;
    const kyGravityList::Result read = list.read(path, netCount, &why);
    if (read == kyGravityList::CannotOpen)
        sessionLog.writeLine(why);
    if (read == kyGravityList::NotBnr)
        sessionLog.writeLine(QStringLiteral("Error loading gravity file: file type must be bnr\r\n"));
    if (read != kyGravityList::Ok) {
        // A line of the list as the user wrote it.
        const QString line =
            QStringLiteral("line %1 \"%2\"").arg(QString::number(list.failedLine), shownName(list.failedText));
        switch (read) {
        case kyGravityList::ShortDirection:
            why = line + QStringLiteral(": a \"Direction\" line has fewer than three values");
            break;
        case kyGravityList::NotBnr:
            why = line + QStringLiteral(": a gravity matrix is not a .bnr file");
            break;
        case kyGravityList::NoValue:
            why = QStringLiteral("it has no \"Value\" line");
            break;
        case kyGravityList::ZeroGravity:
            why = QStringLiteral("its gravity is zero or not a number");
            break;
        case kyGravityList::NoSuchNet:
            why = line + QStringLiteral(": it names net %1, which the project does not have").arg(list.failedNet);
            break;
        case kyGravityList::NotANumber:
            why = line + QStringLiteral(": a value is no finite number");
            break;
        // The remaining codes, such as CannotOpen, keep the reason that the list reader wrote into
        // why.
        default:
            break;
        }
        return result(read);
    }

    // Every check before any net changes; the matrices of the nets already
    // read are put back when a later net fails.
    const int bodies = countFreeBodies();
    // Only too few files are refused: with three free bodies, two files fail and four pass. A net
    // with an empty list fails too as soon as there is one free body.
    for (int k = 0; k < list.netFiles.size(); ++k)
        if (list.netFiles.at(k).size() < bodies) {
            sessionLog.writeLine(QStringLiteral("Error loading gravity file: numMatr = ")
                                 + QString::number(list.netFiles.at(k).size()) + QStringLiteral(", netMatr = ")
                                 + QString::number(bodies) + QStringLiteral("\r\n"));
            why = QStringLiteral("net %1 lists %2 matrices for %3 free bodies").arg(k).arg(list.netFiles.at(k).size()).arg(bodies);
            return result(kyGravityList::TooFewFiles);
        }
    QVector<QVector<kyGravityMatrix>> previous;
    for (int k = 0; k < list.netFiles.size(); ++k) {
        kyCalcNet* net = netByIndex(k);
        // Saved before the read, because a read that fails partway may already have altered this
        // net.
        previous.append(net->gravityMatrices);
        const QStringList& files = list.netFiles.at(k);
        // Stays -1 when the reader cannot tell which file failed; the message then names only the
        // net.
        int failed = -1;
        QString unread;
        if (net->readGravityMatrices(0, files.size(), files, &failed, &unread) != 0) {
            sessionLog.writeLine(QStringLiteral("Error loading gravity file: net index = ") + QString::number(k)
                                 + QStringLiteral(", file number = ") + QString::number(files.size())
                                 + QStringLiteral("\r\n"));
            // previous has k + 1 entries at this point, so a failure in net 2 restores nets 0, 1
            // and 2 itself.
            for (int j = 0; j < previous.size(); ++j)
                netByIndex(j)->gravityMatrices = previous.at(j);
            // The line that names the file, and the file as it was looked for.
            if (failed >= 0 && failed < files.size())
                why = QStringLiteral("line %1 \"%2\", a gravity matrix of net %3: %4")
                          .arg(QString::number(list.netLines.at(k).at(failed)),
                               shownName(list.netLineTexts.at(k).at(failed)), QString::number(k), unread);
            else
                why = QStringLiteral("a gravity matrix of net %1 cannot be read: %2").arg(QString::number(k), unread);
            return result(kyGravityList::ReadFailed);
        }
    }
    // On success the matrices stay in the nets and error is left untouched.
    if (code)
        *code = kyGravityList::Ok;
    return list.gravity();
}
