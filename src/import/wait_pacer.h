#pragma once
// Paces non-blocking wait messages of a long pass: the first one at once,
// then at most every 100 ms, and the last one when it was held back.

#include <QElapsedTimer>

namespace textimport {

class WaitPacer {
public:
    bool due() {
        if (!shown_ || timer_.elapsed() >= 100) {
            shown_ = true;
            held_ = false;
            timer_.start();
            return true;
        }
        held_ = true;
        return false;
    }
    bool held() const { return held_; }

private:
    QElapsedTimer timer_;
    bool shown_ = false, held_ = false;
};

}  // namespace textimport
