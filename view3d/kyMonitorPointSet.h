#pragma once
// The scene's monitor points. The point kinds and their files come with the
// monitor points' own code.

class kyGlScene;

class kyMonitorPointSet
{
public:
    explicit kyMonitorPointSet(kyGlScene* scene) : m_scene(scene) {}
    ~kyMonitorPointSet() = default;
    kyMonitorPointSet(const kyMonitorPointSet&) = delete;
    kyMonitorPointSet& operator=(const kyMonitorPointSet&) = delete;

    int count() const { return 0; }
    kyGlScene* scene() const { return m_scene; }

private:
    kyGlScene* m_scene;
};
