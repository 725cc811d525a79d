// Picking terms, holes and parts under the pointer or inside a rubber-band
// rectangle, and screenshots of the view with its labels and legend.

#include "kyNetScene.h"

#include "kyFixtureTerm.h"
#include "kyHoleTerm.h"
#include "kyStage.h"

#include "common/kyGeometry.h"
#include "common/kyMainServices.h"
#include "common/kyOwnFile.h"
#include "common/kyPromptService.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"
#include "view3d/kyCamera.h"
#include "view3d/kyFixtureShapes.h"
#include "view3d/kyGlCone.h"
#include "view3d/kyGlStl.h"
#include "view3d/kyGlWidget.h"
#include "view3d/kyPickTriangle.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

// Moves each axis one place round, so model (1, 2, 3) becomes view (2, 3, 1). It is a pure
// permutation: lengths and handedness stay the same, and toModel undoes it exactly.
inline kyV3d toView(const kyV3d& p)
{
    return kyV3d(p.y, p.z, p.x);
}

// View frame back to model order.
inline kyV3d toModel(const kyV3d& p)
{
    return kyV3d(p.z, p.x, p.y);
}

} // namespace

// Ends of a term for picking: a fixture in a hole spans the hole's stack.
static bool termPickEnds(const kyNetScene& scene, const kyThroughConnectionTerm* term, kyV3d& a, kyV3d& b)
{
    const int kind = term->type;
    if (kind == kyTERM_RIVET || kind == kyTERM_FASTENER || kind == kyTERM_DRILL) {
        const auto* fixture = dynamic_cast<const kyFixtureTerm*>(term);
        const kyHoleTerm* hole = fixture ? scene.holeAt(fixture->holeIndex) : nullptr;
        if (hole && !hole->startPositions.isEmpty() && !hole->endPositions.isEmpty()) {
            a = hole->startPositions.first();
            // The last end, not the first: a fixture through three layers must be pickable from
            // the start of layer one to the end of layer three. Without such a hole the term's own
            // positions below are used.
            b = hole->endPositions.last();
            return true;
        }
    }
    if (term->startPositions.isEmpty() || term->endPositions.isEmpty())
        return false;
    a = term->startPositions.first();
    b = term->endPositions.first();
    return true;
}

// Tests terms first and holes only when no term was hit, so a term wins even over a hole nearer to
// the origin. The result shares one number range: 10000 + i is term i of the current stage, while
// a hole is given by its plain index. On a miss picked is left as it was.
bool kyNetScene::pickTermAtRay(const kyV3d& origin, const kyV3d& direction, int& picked)
{
    const kyStage* stage = currentStagePtr();
    if (!stage)
        return false;
    kyBox3d box;
    boundingBox(box);
    // A hundred-thousandth of the scene's diagonal, so a diagonal of 2000 gives 0.02. Terms whose
    // ends nearly coincide are stretched along their normal by this length.
    const float B = box.isValid() ? (box.max - box.min).length() * 1e-5f : 0.0f;
    const QVector<kyThroughConnectionTerm*> terms = stage->terms();
    // The first term in stage order whose glyph the ray hits wins.
    for (int i = 0; i < terms.size(); ++i) {
        const kyThroughConnectionTerm* term = terms.at(i);
        kyV3d a, b;
        if (!term || !termPickEnds(*this, term, a, b))
            continue;
        if ((b - a).squaredLength() < 1e-6f)
            b = a + term->normal * B;
        const int kind = (term->type >= 0 && term->type <= 6) ? term->type : -1;
        if (pickFixtureGlyph(fixtureShapes, origin, direction, kind, a, b, box)) {
            picked = 10000 + i;
            return true;
        }
    }
    // Then the nearest of the first 16 hole-cone hits.
    struct Hit {
        kyV3d point;
        int hole;
    };
    QVector<Hit> hits;
    // The cap of 16 is checked in both loops because one hole can add several hits, one for each
    // of its cones. Holes are scanned in index order.
    for (int h = 0; h < holes.size() && hits.size() < 16; ++h) {
        kyHoleTerm* hole = holes.at(h);
        if (!hole)
            continue;
        for (int j = 0; j < hole->partIndices.size() && hits.size() < 16; ++j) {
            auto* cone = j < hole->partCones.size() ? qobject_cast<kyGlGeoM*>(hole->partCones.at(j)) : nullptr;
            if (!cone || j >= hole->partTransforms.size())
                continue;
            // The cone needs this layer's transform before pick runs, and it keeps the matrix
            // afterwards.
            cone->modelMatrix = hole->partTransforms.at(j);
            kyV3d hit;
            if (cone->pick(origin, direction, hit))
                hits.append({hit, h});
        }
    }
    if (hits.isEmpty())
        return false;
    picked = -1;
    float best = 1e10f;
    for (const Hit& hit : hits) {
        const float d = (hit.point - origin).squaredLength();
        if (d < best) {
            best = d;
            picked = hit.hole;
        }
    }
    return true;
}

int kyNetScene::pickTermAtRay(const kyV3d& origin, const kyV3d& direction)
{
    int picked = -1;
    return pickTermAtRay(origin, direction, picked) ? picked : -1;
}

// Takes the front entry of partsAtRay, which is sorted nearest first. On a miss hit, part and
// normal keep their old values; normal may be null.
bool kyNetScene::pickPartAtRay(const kyV3d& origin, const kyV3d& direction, kyV3d& hit, int& part,
                               kyV3d* normal)
{
    const QVector<PartHit> hits = partsAtRay(origin, direction);
    if (hits.isEmpty())
        return false;
    part = hits.first().part;
    hit = hits.first().point;
    if (normal)
        *normal = hits.first().normal;
    return true;
}

// Gives at most one hit for each visible part mesh. The ray is taken in the view frame, while the
// returned points and normals are in model order, as fieldValueAtRay needs them for
// findGapAtPoint.
QVector<kyNetScene::PartHit> kyNetScene::partsAtRay(const kyV3d& origin, const kyV3d& direction)
{
    struct Found {
        float distance;
        PartHit hit;
    };
    QVector<Found> found;
    for (int i = 0; i < maxParts; ++i) {
        kyGlStl* mesh = partMeshes[i];
        if (!mesh || !partVisible[i])
            continue;
        kyV3d p;
        kyPickTriangle* triangle = nullptr;
        if (!mesh->pick(origin, direction, p, &triangle))
            continue;
        const float d = (p - origin).squaredLength();
        // Written as a negated comparison so that NaN fails it too; an infinite distance is
        // dropped as well. A NaN would break the ordering that the sort relies on.
        if (!(d < 3.4e38f))
            continue;
        PartHit hit;
        hit.part = i;
        hit.point = toModel(p);
        hit.normal = toModel(triangle ? triangle->faceNormal : kyV3d());
        found.append({d, hit});
    }
    // Stable, so parts hit at the same distance stay in index order and the nearest part is well
    // defined.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.distance < b.distance; });
    QVector<PartHit> out;
    out.reserve(found.size());
    for (const Found& f : found)
        out.append(f.hit);
    return out;
}

bool kyNetScene::fieldValueAtRay(const kyV3d& origin, const kyV3d& direction, int field, float* value)
{
    QVector<PartHit> shown;
    for (const PartHit& h : partsAtRay(origin, direction))
        if (!partSeeThrough(h.part))
            shown.append(h);
    auto answer = [&](const PartHit& h, const QVector<int>& list) {
        float v = 0.0f;
        // findGapAtPoint overwrites its output with -1e10 before searching, so it gets a local and
        // the caller's value survives a failure. The -1 means that no mesh vertex is known, which
        // skips the vertex map.
        if (!findGapAtPoint(h.part, list, h.point, field, &v, -1))
            return false;
        *value = v;
        return true;
    };
    // With hits A (no list), B (list, no value there) and C (list, value), A is passed over, B
    // fails and C answers.
    for (const PartHit& h : shown) {
        const QVector<int>& list = partDisplayLists[h.part].items;
        if (!list.isEmpty() && answer(h, list))
            return true;
    }
    // Reached when no listed part answered. Only the nearest shown part is tried, and only if its
    // list is empty, which then means no restriction by parts.
    return !shown.isEmpty() && partDisplayLists[shown.first().part].items.isEmpty()
           && answer(shown.first(), QVector<int>());
}

// Fills out with hole indices in mode 1 and with term indices of the current stage in modes 2 to
// 4, without the 10000 offset of pickTermAtRay. Every path returns true, so an empty out is how a
// caller sees that nothing was selected.
bool kyNetScene::pickTermsInRect(const float a[2], const float b[2], kyCamera& camera, QVector<int>& out)
{
    out.clear();
    // The two corners may come in any order, so they are sorted here and again after the
    // conversion, where an axis can run the other way.
    const float lo[2] = {std::min(a[0], b[0]), std::min(a[1], b[1])};
    const float hi[2] = {std::max(a[0], b[0]), std::max(a[1], b[1])};
    float n0[2], n1[2];
    camera.screenToNdc(lo, n0);
    camera.screenToNdc(hi, n1);
    const float x0 = std::min(n0[0], n1[0]), x1 = std::max(n0[0], n1[0]);
    const float y0 = std::min(n0[1], n1[1]), y1 = std::max(n0[1], n1[1]);
    const float rectMin[2] = {x0, y0}, rectMax[2] = {x1, y1};

    if (selectionMode == 1) {
        if (!termsVisible[kyTERM_HOLE])
            return true;
        QVector<float> projected;
        for (int h = 0; h < holes.size(); ++h) {
            const kyHoleTerm* hole = holes.at(h);
            if (!hole)
                continue;
            bool inside = false;
            for (int j = 0; j < hole->partIndices.size() && !inside; ++j) {
                const kyGlGeo* cone = j < hole->partCones.size() ? hole->partCones.at(j) : nullptr;
                if (!cone || j >= hole->partTransforms.size() || cone->vertexCount <= 0)
                    continue;
                projected.resize(2 * cone->vertexCount);
                camera.projectModelPoints(hole->partTransforms.at(j), cone->positions, cone->vertexCount,
                                          projected.data());
                // One vertex strictly inside is enough to select the hole; the flag then ends both
                // loops, so a hole is added once.
                for (int v = 0; v < cone->vertexCount && !inside; ++v) {
                    const float x = projected[2 * v], y = projected[2 * v + 1];
                    inside = x0 < x && x < x1 && y0 < y && y < y1;
                }
            }
            if (inside)
                out.append(h);
        }
        return true;
    }
    if (selectionMode < 2 || selectionMode > 4)
        return true;
    const kyStage* stage = currentStagePtr();
    if (!stage)
        return true;
    const QVector<kyThroughConnectionTerm*> terms = stage->terms();
    for (int i = 0; i < terms.size(); ++i) {
        const kyThroughConnectionTerm* term = terms.at(i);
        if (!term)
            continue;
        const int kind = term->type;
        // Mode 2 takes rivets, fasteners and drills, mode 3 probes and mode 4 clamps. This test
        // comes before termsVisible[kind], so the array is indexed only with one of those kinds.
        const bool wanted = selectionMode == 2 ? (kind == kyTERM_RIVET || kind == kyTERM_FASTENER || kind == kyTERM_DRILL)
                                               : kind == (selectionMode == 3 ? kyTERM_PROBE : kyTERM_CLAMP);
        if (!wanted || !termsVisible[kind])
            continue;
        kyV3d p, q;
        if (!termPickEnds(*this, term, p, q))
            continue;
        const kyV3d ends[2] = {toView(p), toView(q)};
        float screen[4];
        camera.projectPoints(ends, 2, screen);
        if (segmentIntersectsRect(screen, screen + 2, rectMin, rectMax))
            out.append(i);
    }
    return true;
}

// ---- screenshots ----

QString kyNetScene::screenshotPath(const QString& folder, const QString& name)
{
    const QString dir = folder + QStringLiteral("/screenshots/");
    kyOwnFile::makeFolder(dir);
    int n = 0;
    for (const QString& entry : QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        if (entry.contains(QLatin1String(".png")))
            ++n;
    QString base = name;
    base.remove(QStringLiteral(".bin"), Qt::CaseInsensitive);
    const QString stem = name.isEmpty() ? dir + QStringLiteral("scrsht") : dir + base + QStringLiteral("_scrsht");
    // The number counts the pictures there; when a picture of that number
    // exists already (pictures were deleted or renamed), the next free
    // number is taken, so no screenshot is written over.
    auto numbered = [&stem](int k) {
        return stem + (k < 10 ? QStringLiteral("0") : QString()) + QString::number(k);
    };
    // Both forms are checked because the chooser is offered the number without a suffix. With
    // three pictures the search starts at 03 and moves to 04 if that is taken.
    while (QFileInfo::exists(numbered(n) + QStringLiteral(".png")) || QFileInfo::exists(numbered(n)))
        ++n;
    if (name.isEmpty())
        return prompts().saveFileName(mainServices().dialogParent(), QStringLiteral("Save To PNG File..."),
                                      numbered(n), QStringLiteral("Png Files (*.png);;All Files (*)"));
    return numbered(n) + QStringLiteral(".png");
}

QImage kyNetScene::screenshotImage()
{
    const QImage frame = view() ? view()->grabImage() : QImage();
    if (frame.isNull())
        return frame;
    QImage image(frame.size(), frame.format());
    QPainter painter(&image);
    painter.setFont(mainFont());
    painter.drawImage(0, 0, frame);
    if (legendShown && resultLegendLabel) {
        const QPixmap legend = resultLegendLabel->pixmap(Qt::ReturnByValue);
        if (!legend.isNull())
            painter.drawPixmap(30, 30, legend);
    }
    painter.setPen(QColor::fromRgb(fontColour | 0xff000000u));
    QList<QLabel*> labels;
    if (fasteningInfoShown)
        labels += fasteningInfoLabels;
    if (monitorPointsShown)
        labels += monitorLabels;
    const double points = mainFont().pointSizeF();
    for (QLabel* label : labels) {
        if (!label)
            continue;
        const QRect r = label->geometry();
        painter.fillRect(r, Qt::white);
        painter.drawRect(r);
        // drawText takes the baseline, hence 80 percent of the height: a label at (100, 50), 20
        // high, with a 10 point font has its text at (102, 66).
        painter.drawText(int(points * 0.2 + r.x()), int(r.height() * 0.8 + r.y()), label->text());
    }
    painter.end();
    return image;
}

bool kyNetScene::saveScreenshot(const QString& folder, const QString& name, QString* chosen, QString* error)
{
    QString path = screenshotPath(folder, name);
    // A name typed without a suffix is a picture of the chooser's kind.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".png");
    // Set after the suffix is added and before the empty test, so the caller gets the path really
    // used, or an empty one when there is nothing to save.
    if (chosen)
        *chosen = path;
    if (path.isEmpty())
        return false;
    // Without a GUI application there is no cursor to change. The flag is used again below so that
    // setting and restoring stay paired.
    const bool cursor = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (cursor)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QImage image = screenshotImage();
    const char* format = nullptr;
    if (path.contains(QLatin1String(".bmp"), Qt::CaseInsensitive))
        format = "BMP";
    else if (path.contains(QLatin1String(".png"), Qt::CaseInsensitive))
        format = "PNG";
    QString why;
    const bool saved = !image.isNull() && kySafeFileWriter::writeImage(path, image, format, 100, &why);
    if (cursor)
        QGuiApplication::restoreOverrideCursor();
    // The write was skipped for a null image, so why is still empty and gets its reason here.
    if (image.isNull())
        why = QStringLiteral("the view gives no picture");
    // Nobody may be at the screen: a lost screenshot is at least logged.
    if (!saved) {
        sessionLog.writeLine(QStringLiteral("The screenshot ") + path + QStringLiteral(" could not be saved: ") + why);
        if (error)
            *error = why;
    }
    return saved;
}
