/*
 * Turns the generator's command line into its settings, and supplies the plate thicknesses and the
 * help text that go with them. Parsing has two stages: a loop takes the arguments in order, checks
 * each value on its own and stores it in its field, then the checks after the loop judge
 * combinations, which cannot be decided earlier because options may come in any order. The first
 * problem ends the parse with a message, and fields stored before it keep their new values.
 */
#include "kyGenOptions.h"

#include "kyGenBroken.h"

#include <QSet>
#include <cmath>

// Repeats the given list, or the three defaults, over the stack: with thicknesses 2,6 the parts 0
// to 3 get 2, 6, 2, 6. The part must not be negative, since the remainder is used as an index.
double kyGenOptions::thicknessOf(int part) const
{
    static const double defaults[3] = {4.0, 3.0, 5.0};
    if (!thickness.empty())
        return thickness[size_t(part) % thickness.size()];
    return defaults[part % 3];
}

// The ranges and defaults quoted here are typed by hand; the values in force are the checks in
// parse() and the field initialisers, so a change there needs the same change in this text.
QString kyGenOptions::usage()
{
    return QStringLiteral(
        "Usage: kyln_projgen [options] <output folder>\n"
        "  --nodes=N        about N contact nodes per plate (4 .. 10000; 20 .. 5000 is the useful range)\n"
        "  --grid=NXxNY     contact grid per plate (default 9x7)\n"
        "  --plates=K       plates in the stack (default 2)\n"
        "  --nets=M         calculation nets (default 1)\n"
        "  --fixed=P        part P is held fixed\n"
        "  --3d             also write 3-D stiffness data\n"
        "  --free           part 1 floats freely (\"Free\") on part 0 (\"Rigid\"); two plates,\n"
        "                   not with --tiny, --fixed, --3d or --plates\n"
        "  --text-mesh      part 0's mesh as an ASCII STL (plate0_text.stl), without contact marks\n"
        "  --text-matrices  stiffness files in the text form (one value per line)\n"
        "  --stencil-field  also write one \".stg\" stencil per layer pair, measured on a\n"
        "                   known smooth gap field (see FORMATS.md)\n"
        "  --cfem           also write the folder cfem/: every plate as CQUAD4 bulk data, simply\n"
        "                   supported (a fixed part held), under its own weight, with every\n"
        "                   contact node as a point (not with --tiny or --free)\n"
        "  --seed=S         seed of the random gap fields (default 1)\n"
        "  --tiny           two parts of 2x2 nodes, diagonal stiffness, one fastener\n"
        "                   (not with --nodes, --grid, --plates, --nets, --fixed or --spacing)\n"
        "  --reference / --no-reference   force or skip the reference solution\n"
        "  --gap-files=N    gap binary files in gapcloud/ (default 8)\n"
        "  --spacing=H      contact-node spacing in mm (default 15)\n"
        "  --thickness=T[,T...]  plate thicknesses in mm (default 4,3,5)\n"
        "  --name=BASE      project base name (default proj)\n"
        "  --broken=NAME|all  also write broken variants under broken/\n"
        "  --list-broken    list the broken variants\n");
}

// Both pointers must be valid, and outDir must come in empty, because a non-empty one counts as a
// folder already given. Arguments without a folder still give true and leave outDir empty.
bool kyGenOptions::parse(const QStringList& args, QString* outDir, QString* error)
{
    auto fail = [&](const QString& m) {
        *error = m;
        return false;
    };
    // Options that are switches take no value; the others need one.
    static const QSet<QString> switches{"--3d", "--free", "--text-matrices", "--text-mesh", "--tiny", "--reference",
                                        "--no-reference", "--stencil-field", "--cfem"};
    static const QSet<QString> valued{"--nodes", "--grid", "--plates", "--nets", "--fixed", "--seed",
                                      "--gap-files", "--spacing", "--thickness", "--name", "--broken"};
    // Options whose effect the tiny variant fixes itself.
    static const QStringList tinyFixes{"--nodes", "--grid", "--plates", "--nets", "--fixed", "--spacing"};
    // Keys as typed. The combination checks need them because a field holding its default cannot
    // tell whether its option was given.
    QStringList given;
    for (const QString& a : args) {
        // Only the first '=' splits the argument, so a value may itself contain one.
        const int eq = a.indexOf('=');
        const QString key = eq < 0 ? a : a.left(eq);
        const QString val = eq < 0 ? QString() : a.mid(eq + 1);
        bool ok = true;
        if (switches.contains(key) && eq >= 0)
            return fail(QStringLiteral("%1 takes no value").arg(key));
        // Refuses both "--seed" and "--seed=", so the branches below can rely on a non-empty
        // value.
        if (valued.contains(key) && (eq < 0 || val.isEmpty()))
            return fail(QStringLiteral("%1 needs a value (%1=...)").arg(key));
        if (key.startsWith("--"))
            given << key;
        if (key == "--nodes") {
            const int n = val.toInt(&ok);
            if (!ok || n < 4 || n > 10000)
                return fail("--nodes must be between 4 and 10000");
            // Aims at a grid about 1.4 times as long in x as in y whose product comes near N: 63
            // gives 9x7, and 100 gives 12x8, which is 96 nodes. The floor of 2 keeps at least one
            // spacing in each direction.
            nx = std::max(2, int(std::lround(std::sqrt(1.4 * n))));
            ny = std::max(2, int(std::lround(double(n) / nx)));
        } else if (key == "--grid") {
            const QStringList p = val.split('x');
            bool ok2 = false;
            if (p.size() == 2) {
                nx = p[0].toInt(&ok);
                ny = p[1].toInt(&ok2);
            }
            // Each side is limited before the product is formed, so nx * ny is at most 10^8 here
            // and cannot overflow an int.
            if (p.size() != 2 || !ok || !ok2 || nx < 2 || ny < 2 || nx > 10000 || ny > 10000 || nx * ny > 10000)
                return fail("--grid must be NXxNY with 2 <= NX, NY and at most 10000 nodes");
        } else if (key == "--plates") {
            plates = val.toInt(&ok);
            if (!ok || plates < 2 || plates > 20)
                return fail("--plates must be between 2 and 20");
        } else if (key == "--nets") {
            nets = val.toInt(&ok);
            if (!ok || nets < 1 || nets > 5)
                return fail("--nets must be between 1 and 5");
        } else if (key == "--fixed") {
            fixedPart = val.toInt(&ok);
            // Only the lower bound can be tested here; --plates may still follow and change the
            // upper one.
            if (!ok || fixedPart < 0)
                return fail("--fixed needs a part index");
        } else if (key == "--3d") {
            threeD = true;
        } else if (key == "--free") {
            freePart = true;
        } else if (key == "--seed") {
            seed = val.toUInt(&ok);
            if (!ok)
                return fail("--seed needs an unsigned integer");
        } else if (key == "--text-matrices") {
            textMatrices = true;
        } else if (key == "--text-mesh") {
            textMesh = true;
        } else if (key == "--stencil-field") {
            stencilField = true;
        } else if (key == "--cfem") {
            cfem = true;
        } else if (key == "--tiny") {
            tiny = true;
        } else if (key == "--reference") {
            // Replaces the automatic choice of -1; if both reference switches are given, the later
            // one wins.
            reference = 1;
        } else if (key == "--no-reference") {
            reference = 0;
        } else if (key == "--gap-files") {
            gapFiles = val.toInt(&ok);
            if (!ok || gapFiles < 0 || gapFiles > 10000)
                return fail("--gap-files must be between 0 and 10000");
        } else if (key == "--spacing") {
            spacing = val.toDouble(&ok);
            if (!ok || !(spacing > 0.1) || spacing > 1000)
                return fail("--spacing must be between 0.1 and 1000 mm");
        } else if (key == "--thickness") {
            // A repeated option replaces the earlier list instead of extending it. An empty item,
            // as in "4,,5", does not convert and is refused.
            thickness.clear();
            for (const QString& t : val.split(',')) {
                const double v = t.toDouble(&ok);
                if (!ok || !(v > 0.1) || v > 100)
                    return fail("--thickness values must be between 0.1 and 100 mm");
                thickness.push_back(v);
            }
        } else if (key == "--name") {
            base = val;
            bool plain = !base.isEmpty();
            for (QChar c : base)
                plain = plain && c.unicode() < 128 && (c.isLetterOrNumber() || c == '-');
            if (!plain)
                return fail("--name may hold ASCII letters, digits and '-' only");
        } else if (key == "--broken") {
            // A negative code marks a name that is not a variant; "all" is no variant name and is
            // let through before the lookup.
            if (val != "all" && kyGenBroken::expectedCode(val) < 0)
                return fail(QStringLiteral("--broken names no variant: %1 (see --list-broken)").arg(val));
            broken = val;
        } else if (key.startsWith("--")) {
            return fail(QStringLiteral("unknown option %1").arg(key));
        } else {
            // Anything without two leading dashes lands here, even "-x". The whole argument is
            // stored, not the key, so a folder name containing '=' stays intact.
            if (!outDir->isEmpty())
                return fail("only one output folder may be given");
            *outDir = a;
        }
    }
    if (tiny) {
        // Conflicting options are reported rather than silently overridden by the assignments
        // below. Spacing is not assigned there; refusing its option is what keeps the field at its
        // default.
        for (const QString& k : tinyFixes)
            if (given.contains(k))
                return fail(QStringLiteral("--tiny fixes its own layout and cannot be combined with %1").arg(k));
        nx = ny = 2;
        plates = 2;
        nets = 1;
        fixedPart = -1;
    }
    if (tiny && cfem)
        return fail("--cfem needs a plate model and cannot be combined with --tiny");
    if (freePart && cfem)
        return fail("--cfem cannot model the freely floating part of --free");
    // Judged by the typed keys, so even --plates=2 is refused although it matches the default that
    // this layout relies on.
    if (freePart) {
        for (const char* k : {"--tiny", "--fixed", "--3d", "--plates"})
            if (given.contains(QLatin1String(k)))
                return fail(QStringLiteral("--free builds two plates of its own and cannot be combined with %1").arg(k));
    }
    // The plate count is final only now. Parts are numbered from 0, so with two plates 1 is the
    // highest index; -1 for no fixed part passes.
    if (fixedPart >= plates)
        return fail("--fixed names a part that does not exist");
    // Also catches small grids that came from --nodes: --nodes=4 gives 2x2 and cannot be combined
    // with --nets=2.
    if (nets > 1 && (nx < 3 || ny < 3))
        return fail("several nets need at least 3x3 nodes per plate");
    return true;
}
