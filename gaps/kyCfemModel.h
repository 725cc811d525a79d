#pragma once
// The external-solver model of a project (read when the project's folder has a
// "cfem" folder). Owned by the scene; its content comes with the coupling.

class kyCfemModel
{
public:
    kyCfemModel() = default;
    ~kyCfemModel() = default;
    kyCfemModel(const kyCfemModel&) = delete;
    kyCfemModel& operator=(const kyCfemModel&) = delete;
};
