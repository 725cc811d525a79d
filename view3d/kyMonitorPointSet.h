#pragma once
// The scene's monitor points (owned, in order) with the reader of the monitor
// files, text or binary (".bnr"), that fill them.

#include <QString>
#include <QStringList>
#include <QVector>

class kyGlScene;
class kyMonitorPointAbstract;

class kyMonitorPointSet
{
public:
    explicit kyMonitorPointSet(kyGlScene* scene) : m_scene(scene) {}
    ~kyMonitorPointSet();
    kyMonitorPointSet(const kyMonitorPointSet&) = delete;
    kyMonitorPointSet& operator=(const kyMonitorPointSet&) = delete;

    int count() const { return m_points.size(); }
    kyMonitorPointAbstract* at(int i) const { return m_points.at(i); }
    kyGlScene* scene() const { return m_scene; }

    // Appends a new point of the type code (0..5) and gives 0; 37 for any
    // other code, nothing added.
    int create(int type);
    // Deletes every point.
    void clear();
    // The first point of exactly that name, null when none.
    kyMonitorPointAbstract* findByName(const QString& name) const;
    // Reads the monitor file at the index of the list: binary when its name
    // contains ".bnr", else text. 0 success, 1 cannot open, 3 format error
    // (short read, wrong keyword or type name, a count or length that does
    // not fit in the bytes left). The file is read whole before anything
    // changes, so a failed read leaves the set as it was. Points are merged
    // by name: an existing point keeps its type and takes the file's node
    // count, position, part and coefficients; its values become 0, 1, ...
    // On failure error (when given) says why, naming the file.
    int readFile(int index, const QStringList& names, QString* error = nullptr);
    // Replaces the points by copies of the other set's points.
    void copyFrom(const kyMonitorPointSet& other);
    // Exchanges the points of the two sets (each keeps its scene).
    void swapPoints(kyMonitorPointSet& other) { m_points.swap(other.m_points); }

private:
    kyGlScene* m_scene;
    QVector<kyMonitorPointAbstract*> m_points;  // owned
};

// The description of component index of a monitor-point type; empty for a
// type outside 0..5 or an index outside the type's components.
QString monitorComponentDescription(int type, int index);
// The component count of a type code, 0 outside 0..5.
int monitorComponentCount(int type);
