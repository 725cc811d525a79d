#pragma once
// A Stop that reaches the solve in hand. The methods' loops ask requested()
// between their steps (each step of the active-set methods, each iteration
// of the interior-point, gradient-projection and conjugate-gradient loops,
// each pivot of Lemke's method). Whoever runs solves for a user installs
// a check for as long as they run (a Scope: the calculation asks the
// window's Stop through it); without one nothing is ever stopped (a batch
// run, a solve on a thread of its own: the check belongs to the thread that
// installed it).
//
// Once the check said yes, every later question gets yes until the scope
// ends, so that the loops nested in a method and every method after it in
// the same solve end at once. A method that saw the Stop ends without an
// answer; its driver then calls endStopped, which gives the problem the
// status kyStatusStopped and says so in words.

#include <atomic>
#include <functional>

class kyQuadraticProblem;

class kySolveStop
{
public:
    // Installs check for the life of the scope (the scope before it comes
    // back at the end). The check is asked at every question until it says
    // yes; it should be cheap, and bring a window up to date only now and
    // then.
    class Scope
    {
    public:
        explicit Scope(std::function<bool()> check);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::function<bool()> m_previous;
        bool m_previousStopped = false;
    };

    // Whether the solve in hand is to stop.
    static bool requested();
    // For long work that cannot end in the middle (a factorisation, the
    // forming of a large operator), now and then between its pieces, on any
    // thread: asks the check as requested() does, so that the window opens
    // and stays current on time whatever the problem's size and the
    // machine's load, and a Stop seen is kept for the method's next
    // requested(), which ends the solve. Nothing on a thread without a check
    // (a helper thread of a parallel loop), where it costs a test.
    static void pulse();
    // Whether a Stop was seen in the scope in force, without asking again.
    static bool seen();
    // How many questions (requested() and pulse()) this thread has asked,
    // also those after a Stop was seen (which no longer reach the check):
    // the work a solve still does after a Stop, for tests.
    static long questionCount();
    // For a method's driver after its loops: when a Stop was seen, the
    // problem gets the status kyStatusStopped and the words "the solve was
    // stopped", the session log a line under the method's name, and the
    // answer is true (the driver then ends without an answer).
    static bool endStopped(kyQuadraticProblem& problem, const char* method);
};

// A Stop shared by the threads of a long kernel whose caller drops what the
// kernel made when it ends early (a factor, a flexibility or an operator
// that is kept, in memory or in a cache, only when whole). The kernel calls
// check() between its pieces on every thread: on the thread that runs the
// solve it takes over a Stop that thread has seen (kySolveStop::seen), on
// every thread it tells whether one was taken; the kernel then skips the
// pieces left and returns. raised() afterwards tells the caller, which
// drops the result. Without a Stop the kernel's result is the same bit for
// bit as without a flag.
class kyStopFlag
{
public:
    bool check()
    {
        if (!m_raised.load(std::memory_order_relaxed) && kySolveStop::seen())
            m_raised.store(true, std::memory_order_relaxed);
        return m_raised.load(std::memory_order_relaxed);
    }
    bool raised() const { return m_raised.load(std::memory_order_relaxed); }
    // For row i of a piece whose rows a team shares (a product, the forming
    // of an operator that the caller drops after a Stop): whether the row is
    // skipped, a Stop having been taken; otherwise the thread that runs the
    // solve asks every `every` rows (kySolveStop::pulse).
    bool skip(long long i, int every)
    {
        if (check())
            return true;
        if (i % every == every - 1)
            kySolveStop::pulse();
        return false;
    }

private:
    std::atomic<bool> m_raised{false};
};
