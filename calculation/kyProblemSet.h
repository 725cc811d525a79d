#pragma once
// The quadratic problems of the scene's nets. Made by the scene's constructor
// and deleted with the scene; the registration, matrix loading and solve
// inputs come with the contact calculation.

class kyNetScene;

class kyProblemSet
{
public:
    explicit kyProblemSet(kyNetScene* scene);
    ~kyProblemSet();
    kyProblemSet(const kyProblemSet&) = delete;
    kyProblemSet& operator=(const kyProblemSet&) = delete;

    kyNetScene* scene() const { return m_scene; }

private:
    kyNetScene* m_scene;
};
