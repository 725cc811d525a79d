/*
 * Loads, saves and edits a list of owned fixture prototypes, with a parallel list that holds for
 * each position either the prototype itself or an owned backup copy of it. A read parses the whole
 * text into a separate list and replaces the content only when every announced block was good, so
 * a refused file changes nothing. Each edit must keep the two lists equally long and in the same
 * order, because a backup is recognised by comparing the pointers at one index. The table of first
 * prototypes per kind only borrows its pointers.
 */
#include "kyFixtureLibrary.h"

#include "common/kyMainServices.h"

#include "kyTermFunctions.h"
#include "kyTextCursor.h"
#include "kyThroughConnectionTerm.h"

#include "common/kyInputFile.h"
#include "common/kySafeFileWriter.h"

#include <QStringList>

#include <algorithm>
#include <memory>
#include <utility>

kyFixtureLibrary::~kyFixtureLibrary()
{
    clear();
}

void kyFixtureLibrary::clear()
{
    // Copies go first, while the prototypes are still listed: hasBackupCopyAt needs both lists to
    // tell a copy from a borrowed entry. Deleting a borrowed entry here would free the same
    // prototype twice with qDeleteAll.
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

bool kyFixtureLibrary::read(const QString& path, QString* error, QStringList* unread)
{
    if (unread)
        unread->clear();
    QByteArray text;
    if (kyInputFile::readAll(path, kyInputFile::fixtureLibraryBytes, text, error) != kyInputFile::Ok)
        return false;
    // The size is taken before the zero bytes are appended, so end marks the end of the file's own
    // text and not of the padding that stops the parser.
    const qint64 size = text.size();
    text.append(QByteArray(8, '\0'));
    const char* start = text.constData();
    const char* end = start + size;
    // Every refusal and every part left unread is said with the file and
    // the line.
    auto at = [&](const char* place) {
        return QStringLiteral("%1: line %2: ").arg(shownPath(path)).arg(kyTextCursor::lineOf(start, end, place));
    };
    // Finished terms gather here and the members stay untouched until the end. Until then this
    // list owns them, and refuse deletes them on each early return.
    QVector<kyThroughConnectionTerm*> read;
    auto refuse = [&](const char* place, const QString& why) {
        qDeleteAll(read);
        if (error)
            *error = at(place) + why;
        return false;
    };

    kyTextCursor c(start);
    if (!c.key("numFixtures"))
        return refuse(c.failure(), QStringLiteral("the file does not start with \"numFixtures\""));
    const int n = c.integer();
    // A count below 0 is none; a whole number too large to be read as one
    // (2^31 and more) is a count all the same, and like any count beyond
    // the file's size it cannot be met: a block takes far more than one
    // byte.
    const QString count = kyTextCursor::wholeNumberAt(c.numbersRead() ? c.failure() : c.badNumber());
    // When the number was read, its value decides; when it was not, the digits as text do, so a
    // negative number too large for an int is still reported as negative.
    if (c.numbersRead() ? n < 0 : count.startsWith(QLatin1Char('-')))
        return refuse(c.failure(), QStringLiteral("\"numFixtures\" is %1, not a number of prototypes (0 or more)")
                                       .arg(count));
    if (!c.numbersRead() && count.isEmpty())
        return refuse(c.badNumber(), QStringLiteral("\"numFixtures\" is not followed by a number"));
    // The bound also keeps a false count from driving the loop: a file of 200 bytes that announces
    // 5000 prototypes is refused before any block is parsed.
    if (!c.numbersRead() || n > size)
        return refuse(c.failure(), QStringLiteral("\"numFixtures\" announces %1 prototypes, more than the file can hold")
                                       .arg(c.numbersRead() ? QString::number(n) : count));
    for (int i = 0; i < n; ++i) {
        const QString block = QStringLiteral("prototype block %1 of %2").arg(i + 1).arg(n);
        const int kind = readTermKind(c.position());
        if (!isLibraryKind(kind)) {
            // A second cursor looks at the block's first tokens only to word the refusal. The
            // order matters: end of file first, then a missing "type", then a kind the library
            // does not take.
            kyTextCursor head(c.position());
            const QString first = head.token();
            const char* place = head.failure();
            if (place >= end)
                return refuse(place, QStringLiteral("the file ends after %1 of the %2 prototype blocks that "
                                                    "\"numFixtures\" announces")
                                         .arg(i)
                                         .arg(n));
            if (first != QLatin1String("type"))
                return refuse(place, QStringLiteral("%1 should start with \"type\", not %2")
                                         .arg(block, kyTextCursor::shownToken(end, place)));
            const QString kindName = head.token();
            return refuse(head.failure(), QStringLiteral("%1 is %2, not a rivet, fastener or drill")
                                              .arg(block, kindName.isEmpty() ? kyTextCursor::shownToken(end, head.failure())
                                                                             : QStringLiteral("\"%1\"").arg(kindName)));
        }
        // The pointer owns the term until it is appended below; a refusal in between frees it
        // here, as refuse deletes only the terms already in the list.
        std::unique_ptr<kyThroughConnectionTerm> term(createTerm(kind));
        const char* rest = nullptr;
        if (!term->readText(c.position(), &rest))
            return refuse(rest, kyTextCursor::brokenBlock(start, end, rest, block));
        // A name longer than the file holds is refused as a typed one is,
        // never taken cut.
        const char* nameAt = nullptr;
        // The cursor still stands at the start of this block, which the name check needs; it moves
        // on to the next block only afterwards.
        const QString overlong = kyThroughConnectionTerm::overlongName(c.position(), &nameAt);
        if (!overlong.isEmpty())
            return refuse(nameAt, QStringLiteral("%1: %2").arg(block, overlong));
        c.setPosition(rest);
        read.append(term.release());
    }
    // The library is the count's blocks. Whole blocks after them, and any
    // other text but blanks, are not read: each is said, and the read
    // stands.
    QStringList leftOut;
    const char* after = c.position();
    QStringList names;
    const char* rest = after;
    const int more = wholeTermBlocksFrom(after, size + 1, isLibraryKind, &rest, &names);
    if (more > 0) {
        kyTextCursor head(after);
        head.token();
        // At most four names are shown: with six further blocks the message lists the first four,
        // then "...".
        const QString shown = names.size() > 4 ? names.mid(0, 4).join(QStringLiteral(", ")) + QStringLiteral(", ...")
                                               : names.join(QStringLiteral(", "));
        leftOut << at(head.failure())
                       + QStringLiteral("%1 more prototype block%2 (%3) follow%4 the %5 that \"numFixtures\" "
                                        "announces and %6 not read")
                             .arg(more)
                             .arg(more == 1 ? QString() : QStringLiteral("s"))
                             .arg(shown)
                             .arg(more == 1 ? QStringLiteral("s") : QString())
                             .arg(n)
                             .arg(more == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    }
    const char* junk = rest;
    while (junk < end && (*junk == ' ' || *junk == '\t' || *junk == '\r' || *junk == '\n'))
        ++junk;
    if (junk < end)
        leftOut << at(junk)
                       + QStringLiteral("%1 follows the last whole prototype block: the rest of the file is not "
                                        "read")
                             .arg(kyTextCursor::shownToken(end, junk));
    // The old prototypes and backups are deleted only now that nothing can fail any more. Both
    // lists then hold the same pointers, which means that no prototype has a backup.
    clear();
    prototypes = read;
    displayList = read;
    for (kyThroughConnectionTerm* t : read)
        if (!firstOfKind[t->type])
            firstOfKind[t->type] = t;
    modified = false;
    if (unread)
        *unread = leftOut;
    return true;
}

QByteArray kyFixtureLibrary::toBytes() const
{
    return kyThroughConnectionTerm::setText(prototypes);
}

bool kyFixtureLibrary::write(const QString& path)
{
    // An empty path counts as success but leaves the modified flag as it was, since nothing was
    // saved.
    if (path.isEmpty())
        return true;
    if (!kySafeFileWriter::writeFile(path, toBytes()))
        return false;
    modified = false;
    return true;
}

int kyFixtureLibrary::indexOfName(const QString& name) const
{
    // With duplicate names the lowest index is found; -1 means that no prototype has the name.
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
    // The backup has to go before takeAt shifts the prototypes, or the comparison would pair it
    // with the next prototype. The index must be valid.
    if (hasBackupCopyAt(index))
        delete displayList.at(index);
    kyThroughConnectionTerm* t = prototypes.takeAt(index);
    displayList.remove(index);
    // A table entry for the removed prototype is cleared before the delete so that it does not
    // dangle; no other prototype of the kind takes its place.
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
        // Pointing back at the prototype also drops the pointer to the copy just deleted, so a
        // later call does not delete it again.
        displayList[i] = prototypes.at(i);
    }
}

void kyFixtureLibrary::swapAt(int a, int b)
{
    std::swap(prototypes[a], prototypes[b]);
    std::swap(displayList[a], displayList[b]);
}
