#pragma once
// A child process that does not outlive this process. Between fork and exec
// the child asks the system for a signal when its parent ends (on Linux;
// the request holds over exec), and a child whose parent ended before the
// request exits at once. The child gets the signal also when the thread
// that started it ends, so start it from a thread that lives as long as the
// run (the user-interface thread).

#include <QProcess>

class kyChildProcess : public QProcess
{
public:
    // deathSignal: what the child gets when this process ends; SIGTERM for
    // a child that ends children of its own on it, SIGKILL for any other.
    explicit kyChildProcess(int deathSignal, QObject* parent = nullptr);

protected:
    void setupChildProcess() override;

private:
    int m_deathSignal;
    qint64 m_parentPid;
};
