#pragma once
// The finite-element model of one bulk-data file set: nodes with their
// constraint flags, elements, property groups, materials, coordinate systems,
// rigid elements, multipoint constraints and single-point constraint data.
// It is built in one pass from the cards that its bulk-data reader has read
// and classified; node k of a loaded model is nodes[k - 1].

#include <QObject>
#include <QString>
#include <QVector>

class kyBdfElementAbstract;
class kyBdfNode;
class kyBdfReader;
class kyCoordSystem;
class kyFemConnector;
class kyFemConnectorMPC;
class kyFemElement;
class kyFemGroup;
class kyFemMaterial;
class kyLoadingSignals;
struct kyBdfConstraintSet;

class kyBdfModel : public QObject
{
    Q_OBJECT
public:
    // The loading and log signals of every load go to widget; without one
    // they go to the view widget's (mainServices().loadingSignals()).
    explicit kyBdfModel(kyLoadingSignals* widget = nullptr);
    ~kyBdfModel() override;

    // Deletes every entity, the constraint set and the reader.
    void clear();
    // Reads the main file and every file it includes (plain or ".qz") and
    // builds the entities. On failure the reader's error message says why and
    // the model holds what it held before the load. A load that succeeds
    // lists the cards read in "Recognized_BDF.log" beside the main file.
    bool loadFile(const QString& path);
    // The node at position id - 1, null when id is out of range.
    kyBdfNode* nodeById(int id) const;
    // The error message of the last load (empty when it succeeded or none ran).
    QString errorMessage() const;
    // What the last successful load read but skipped (free-field records of
    // known cards, intermediate PBEAM stations), one line each; empty when
    // nothing was skipped. The load logs it as a warning.
    QString warningMessage() const { return m_warning; }

    kyLoadingSignals* widget;
    QVector<kyBdfNode*> nodes;
    QVector<kyFemElement*> elements;
    QVector<kyFemConnector*> rigidElements;
    QVector<kyFemGroup*> groups;
    QVector<kyFemMaterial*> materials;
    QVector<kyCoordSystem*> coordSystems;
    kyBdfConstraintSet* constraints = nullptr;
    QVector<kyFemConnectorMPC*> mpcs;
    kyBdfReader* reader = nullptr;

signals:
    void changed();

private:
    bool read(const QString& path);
    bool convertNodes();
    bool convertMaterials();
    bool convertGroups();
    bool convertElements();
    bool convertCoordSystems();
    bool convertConnectors();
    bool addSpc1(const kyBdfElementAbstract& card);
    bool addSpc(const kyBdfElementAbstract& card);
    bool setScalarPoints();
    bool isNewMaterialId(const kyFemMaterial* material) const;
    bool isNewCoordSystemId(const kyCoordSystem* system) const;
    bool coordSystemIdsDistinct() const;

    kyBdfConstraintSet* constraintSet();
    // Ends a conversion step with a failure: the message, followed by the
    // file and line of the card when one is given, and the stop signal.
    bool failStep(const QString& message, const kyBdfElementAbstract* card = nullptr);
    // True when every grid the connector names is a grid of the load (its
    // ids are those of the file); MPC terms may name scalar points too.
    bool connectorGridsExist(const kyFemConnector& connector) const;
    void logLine(const QString& text, int kind);
    static QString startLine(const char* text);

    int m_nodeBase = 0; // nodes held before the running load
    QString m_error;
    QString m_warning;
};
