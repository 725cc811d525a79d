#include "kyFixtureLibrary.h"

#include "common/kyMainServices.h"

#include "kyTermFunctions.h"
#include "kyTextCursor.h"
#include "kyThroughConnectionTerm.h"

#include "common/kyInputFile.h"
#include "common/kySafeFileWriter.h"


#include <algorithm>
#include <memory>
#include <utility>

kyFixtureLibrary::~kyFixtureLibrary()
{
    clear();
}

void kyFixtureLibrary::clear()
{
    for (int i = 0; i < displayList.size(); ++i)
        if (hasBackupCopyAt(i))
            delete displayList.at(i);
    qDeleteAll(prototypes);
    prototypes.clear();
    displayList.clear();
    for (kyThroughConnectionTerm*& p : firstOfKind)
        p = nullptr;
    modified = false;
}

namespace {
bool isLibraryKind(int kind)
{
    return kind == kyTERM_RIVET || kind == kyTERM_FASTENER || kind == kyTERM_DRILL;
}
} // namespace

bool kyFixtureLibrary::read(const QString& path, QString* error)
{
    QByteArray text;
    if (kyInputFile::readAll(path, kyInputFile::fixtureLibraryBytes, text, error) != kyInputFile::Ok)
        return false;
    const qint64 size = text.size();
    auto refuse = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(shownPath(path), why);
        return false;
    };
    text.append(QByteArray(8, '\0'));

    kyTextCursor c(text.constData());
    if (!c.key("numFixtures"))
        return refuse(QStringLiteral("the file does not start with \"numFixtures\""));
    const int n = c.integer();
    // A block takes far more than one byte: a count beyond the file's size
    // cannot be met.
    if (n < 0 || n > size)
        return refuse(QStringLiteral("\"numFixtures\" announces %1 prototypes, more than the file can hold").arg(n));
    QVector<kyThroughConnectionTerm*> read;
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
        const int kind = readTermKind(c.position());
        if (!isLibraryKind(kind)) {
            ok = false;
            break;
        }
        std::unique_ptr<kyThroughConnectionTerm> term(createTerm(kind));
        const char* rest = nullptr;
        if (!term->readText(c.position(), &rest)) {
            ok = false;
            break;
        }
        // A name longer than the file holds is refused as a typed one is,
        // never taken cut.
        const char* nameAt = nullptr;
        const QString overlong = kyThroughConnectionTerm::overlongName(c.position(), &nameAt);
        if (!overlong.isEmpty()) {
            qDeleteAll(read);
            const int line = 1 + int(std::count(text.constData(), nameAt, '\n'));
            return refuse(QStringLiteral("line %1: prototype block %2 of %3: %4").arg(line).arg(i + 1).arg(n).arg(overlong));
        }
        c.setPosition(rest);
        read.append(term.release());
    }
    if (!ok) {
        qDeleteAll(read);
        return refuse(QStringLiteral("prototype block %1 of %2 is short or not a rivet, fastener or drill")
                          .arg(read.size() + 1)
                          .arg(n));
    }
    clear();
    prototypes = read;
    displayList = read;
    for (kyThroughConnectionTerm* t : read)
        if (!firstOfKind[t->type])
            firstOfKind[t->type] = t;
    modified = false;
    return true;
}

QByteArray kyFixtureLibrary::toBytes() const
{
    return kyThroughConnectionTerm::setText(prototypes);
}

bool kyFixtureLibrary::write(const QString& path)
{
    if (path.isEmpty())
        return true;
    if (!kySafeFileWriter::writeFile(path, toBytes()))
        return false;
    modified = false;
    return true;
}

int kyFixtureLibrary::indexOfName(const QString& name) const
{
    for (int i = 0; i < prototypes.size(); ++i)
        if (prototypes.at(i)->name == name)
            return i;
    return -1;
}

kyThroughConnectionTerm* kyFixtureLibrary::findByName(const QString& name) const
{
    const int i = indexOfName(name);
    return i < 0 ? nullptr : prototypes.at(i);
}

kyThroughConnectionTerm* kyFixtureLibrary::addNew(int kind)
{
    if (!isLibraryKind(kind))
        return nullptr;
    kyThroughConnectionTerm* t = createTerm(kind);
    prototypes.append(t);
    displayList.append(t);
    modified = true;
    return t;
}

void kyFixtureLibrary::removeAt(int index)
{
    if (hasBackupCopyAt(index))
        delete displayList.at(index);
    kyThroughConnectionTerm* t = prototypes.takeAt(index);
    displayList.remove(index);
    for (kyThroughConnectionTerm*& p : firstOfKind)
        if (p == t)
            p = nullptr;
    delete t;
    modified = true;
}

bool kyFixtureLibrary::hasBackupCopyAt(int index) const
{
    return index >= 0 && index < displayList.size() && index < prototypes.size()
        && displayList.at(index) && displayList.at(index) != prototypes.at(index);
}

void kyFixtureLibrary::setBackupAt(int index, kyThroughConnectionTerm* copy)
{
    if (hasBackupCopyAt(index))
        delete displayList.at(index);
    displayList[index] = copy;
}

void kyFixtureLibrary::renewBackups()
{
    for (int i = 0; i < displayList.size() && i < prototypes.size(); ++i) {
        if (hasBackupCopyAt(i))
            delete displayList.at(i);
        displayList[i] = prototypes.at(i);
    }
}

void kyFixtureLibrary::swapAt(int a, int b)
{
    std::swap(prototypes[a], prototypes[b]);
    std::swap(displayList[a], displayList[b]);
}
