#pragma once
// The drawable scene of an open project: the part table with the part meshes,
// the holes, stages, fixture library, diameter-group visibility and monitor
// points, the display objects and labels of the result displays, the scene
// box and the result-colouring state. Only the assembly scene derives from it.
//
// The view shows the model rotated: a model point (x, y, z) is drawn at
// (y, z, x); the part meshes, the scene box and the part boxes are in that view
// frame.

#include "common/kyBox3d.h"
#include "view3d/kyGlGeo.h"
#include "common/kyProjectDescription.h"
#include "view3d/kyFixtureShapes.h"
#include "view3d/kyMonitorPointSet.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

class QFont;
class QOpenGLFunctions_1_1;
class QFontMetrics;
class QLabel;
class kyGlGeoLine;
class kyGlSphere;
class kyGlStl;
class kyGlWidget;
class kyHoleTerm;
class kyStage;
class QImage;
class QRect;
class kyMonitorLabelChecks;

enum kyResultField {
    kyFIELD_GAP = 0,
    kyFIELD_INIT_GAP = 1,
    kyFIELD_REL_TANG_DISP = 2,
    kyFIELD_DISPL_X = 3,
    kyFIELD_DISPL_Y = 4,
    kyFIELD_DISPL_Z = 5,
    kyFIELD_DISPL_NORMAL = 6,
    kyFIELD_DISPL_ABS = 7,
    kyFIELD_DISPL_TANG = 8,
    kyFIELD_PRESSURE = 9,
    kyFIELD_TANG_FORCE = 10,
    kyFIELD_NORMAL_FORCE = 11,
    kyFIELD_MEAN_FORCE = 12,
    kyFIELD_MAX_FORCE = 13,
    kyFIELD_FORCE_IN_NODES = 14,
    kyFIELD_GEODESIC_DISTANCE = 15
};
constexpr int kyFIELD_COUNT = 16;

enum kyTextureMode { kyTEXTURE_NONE = 0, kyTEXTURE_RAINBOW = 1, kyTEXTURE_BINARY = 2 };

enum kyScaleMode { kySCALE_GLOBAL = 0, kySCALE_LOCAL = 1, kySCALE_USER = 2 };

// The result items shown on one part (the other parts relative to which the
// displayed field is taken).
struct kyPartDisplayList
{
    int part = 0;
    QVector<int> items;
};

// A line-geometry object of one part.
struct kyPartLineObject
{
    int part = -1;
    kyGlGeoLine* line = nullptr;
};

class kyGlScene : public kyGlGeo
{
    Q_OBJECT
public:
    static constexpr int maxParts = kyProjectDescription::maxParts;
    static constexpr int termKindCount = 7;
    static constexpr int monitorTypeCount = 6;

    explicit kyGlScene(kyGlWidget* view);
    ~kyGlScene() override;

    // The stored scene box.
    void boundingBox(kyBox3d& out) override;
    // Union of the boxes of the existing, visible part meshes; not stored.
    kyBox3d& updateBoundingBox(kyBox3d& out) override;

    // Name of part index; empty outside 0 .. part count - 1.
    QString getPartName(int index) const;
    // Appends a stage; the scene owns it.
    void appendStage(kyStage* stage);
    // Applies the main font and the font colour to every label.
    void updateLabelStyle();
    // The grid colour on every line object of the parts' line geometry.
    void updateLineObjectsColor();
    // One label per monitor point; labels made earlier stay.
    void createMonitorPointLabels();
    // One frame: parts, line objects, glyphs of the current stage, holes,
    // overlays, balls, stencils, hole colouring, then the 2-D overlay with the
    // arrows, legends and labels. Needs the view's context current and the
    // camera matrices loaded; does nothing without a context.
    void draw() override;
    // Name of a displayed field in the value labels; empty for fields 12 to 15.
    static QString fieldName(int field);
    // The colour-bar legend with six numbers from maximum (top) to minimum.
    QImage legendImage(float minimum, float maximum, int precision);
    // Its six numbers, top first, with the given decimals in the user's
    // locale's form ("0,500" under German).
    static QStringList legendTexts(float minimum, float maximum, int precision);

    // Parts of the frame that the assembly scene fills in (the base draws or
    // shows nothing there). The holes and stages are assembly objects that
    // this folder only holds.
    // Display geometry the scene still has to make before it can be drawn
    // (the assembly scene makes the meshes of the loaded parts); called when
    // the scene is set into a view and at the start of every frame.
    virtual void prepareDrawing() {}
    // Glyphs of the current stage's terms; range: the colour range of the
    // diameter or force colouring, (0, 0) without one.
    virtual void drawStageTerms(float range[2]) { range[0] = range[1] = 0.0f; }
    // The hole cones and the selection boxes of the holes.
    virtual void drawHoles() {}
    virtual void drawNetNodes() {}
    virtual void drawCoordinateGrid() {}
    virtual void drawProjectedPoints() {}
    // Monitor points of shown types on visible parts as balls; -1 without
    // the ball sphere.
    virtual int drawMonitorPoints();
    virtual void drawStencils() {}
    virtual void drawHoleMeasure() {}
    // The tubes of the test view, drawn after the display objects.
    virtual void drawTestView() {}
    virtual void drawDisplacementArrows() {}
    virtual void updateFasteningInfoLabels() {}
    // Shows label i of every labelled monitor point (monitorLabel); the
    // others keep their labels as they were.
    virtual void updateMonitorLabels();
    // Whether monitor point i is labelled (checked, type shown, part visible,
    // inside the view) and then its label's text and geometry (window pixels).
    bool monitorLabel(int i, QString& text, QRect& geometry);
    // Whether holes of this size are hidden (the assembly scene hides the
    // holes of its hidden diameter groups); the base hides none.
    virtual bool holeSizeHidden(float size) const;
    // Shows or hides the holes of diameter group g (nothing outside the list).
    void setDiameterGroupShown(int g, bool shown);

    // Result colouring of the parts' contact areas (the assembly scene
    // supplies the field values through the hooks below).
    // Appends other to the part's display list unless it is there.
    void addPartDisplayItem(int part, int other);
    // Removes the first occurrence; the part's contact area then shows its
    // plain colour. False (nothing changed) when other is not listed.
    bool removePartDisplayItem(int part, int other);
    // Every part's contact area in its plain colour.
    void paintPartsPlainColour();
    // Colours one part's contact area by the displayed field relative to the
    // given parts, refreshes the term values and re-sends the part's texture
    // (now, or when a context first exists). False for a part outside the table.
    bool colourPartByResult(int part, const QVector<int>& parts);
    // colourPartByResult for every part with a display list.
    void recolourParts();
    // A field whose user range has not been set yet takes the global range
    // of its values as user range, so that the colours spread over the
    // result; nothing changes when the nets hold no values of the field.
    // True when the range was taken.
    bool adoptUserRange(int field);
    // Whether part i is drawn see-through: results are shown on the contact
    // area of another visible part, and part i shows none, so it would hide
    // them.
    bool partSeeThrough(int part) const;
    // Opaque ARGB colour of part index i.
    uint32_t partColour(int part) const;

    // Value of field at a model point of the part relative to the given parts;
    // vertex is the contact-area vertex (3t + k) or -1. False when no net
    // holds the point (the base holds no nets).
    virtual bool resultValueAt(int part, const QVector<int>& parts, const kyV3d& modelPoint,
                               int field, int vertex, float& value);
    // Range of a field over all active nets (global) or the shown parts
    // (local); the base has no values and gives (0, 0).
    virtual void globalFieldRange(int field, float& minimum, float& maximum);
    virtual void localFieldRange(int field, float& minimum, float& maximum);
    // Stores the displayed value in the terms of the current stage that join
    // the part.
    virtual void updateTermFieldValues(int part, const QVector<int>& parts);

    // The term under the ray (10000 + its index in the current stage) or the
    // hole (its index), -1 for nothing. The assembly scene does the picking;
    // the base picks nothing.
    virtual int pickTermAtRay(const kyV3d& origin, const kyV3d& direction);

    QFont& mainFont() { return *m_mainFont; }
    QFont& legendFont() { return *m_legendFont; }
    const QFontMetrics& mainFontMetrics() const { return *m_mainFontMetrics; }
    kyGlWidget* view() const { return m_view; }

    kyProjectDescription project;
    QList<kyGlGeo*> displayObjects;        // owned
    kyGlSphere* markerSphere = nullptr;    // owned
    QList<kyGlGeo*> secondDisplayObjects;  // owned
    bool fixtureModelsLoaded = false;
    QLabel* valueLabel = nullptr;
    QList<QLabel*> monitorLabels;
    QList<QLabel*> fasteningInfoLabels;
    QLabel* holeLegendLabel = nullptr;
    QLabel* resultLegendLabel = nullptr;
    kyMonitorPointSet monitorPoints;
    const kyMonitorLabelChecks* monitorLabelChecks = nullptr; // borrowed; null: the defaults
    kyGlStl* partMeshes[maxParts] = {};
    QVector<kyPartLineObject> partLineObjects;
    bool partVisible[maxParts];
    kyPartDisplayList partDisplayLists[maxParts];
    bool termsVisible[termKindCount];
    QVector<bool> diameterGroupsVisible;
    bool colourFastenersByDiameter = false;
    bool colourFastenersByForce = false;
    int holeColouring = 3;
    bool monitorTypesVisible[monitorTypeCount];
    bool legendShown = false;
    bool legendInPercent = false;
    bool legendLogScale = false;
    int legendDigits = 2;
    bool bestFitPointsShown = false;
    kyBox3d sceneBox;
    uint32_t partColours[maxParts];
    uint32_t fontColour = 0;
    QColor gridColour = QColor::fromRgba(0xff0000ffu);
    QColor netColour = QColor::fromRgba(0xffff0000u);
    float vectorWidth = 2.0f;
    float boxScale = 1.0f;
    QVector<kyHoleTerm*> holes;            // owned
    kyTextureMode textureMode = kyTEXTURE_NONE;
    kyScaleMode scaleMode = kySCALE_USER;
    float userMinimum[kyFIELD_COUNT];
    float userMaximum[kyFIELD_COUNT];
    float binaryThreshold[kyFIELD_COUNT];
    // Whether the user range of a field has been set: typed by the user, or
    // taken from the field's first results. Until then the range is the
    // constructor's placeholder (0 to 6).
    bool userRangeSet[kyFIELD_COUNT];
    bool fasteningInfoShown = false;
    bool monitorPointsShown = false;
    kyResultField displayedField = kyFIELD_GAP;
    int selectionMode = 0;
    int visualizationMode = 0;
    kyFixtureShapes fixtureShapes;
    float holeScale = 0.6f;
    float stencilPointScale = 12.0f;
    float netNodeScale = 0.6f;
    float randomGapTermCount = 200.0f;
    int shownCalcNet = -1;
    bool coordinateGridShown = false;
    bool projectedPointsShown = false;
    kyGlSphere* ballSphere = nullptr;      // owned
    QString infoText;
    float infoTextPosition[2] = {0.0f, 0.0f};
    QVector<kyStage*> stages;              // owned
    QString projectFilePath;
    int currentStage = -1;
    int editMode = -1;

private:
    QLabel* makeLabel() const;
    // Step 1 of the draw for one part mesh; a see-through part is drawn in
    // its plain colour (ARGB) with the alpha below, into the colour buffer
    // only.
    void drawPartMesh(QOpenGLFunctions_1_1* f, kyGlStl& mesh, int flags, bool separateJunction, bool seeThrough,
                      uint32_t colour);
    static constexpr float seeThroughAlpha = 0.25f;

    kyGlWidget* m_view;
    QFont* m_legendFont = nullptr;
    QFont* m_mainFont = nullptr;
    QFontMetrics* m_mainFontMetrics = nullptr;
};
