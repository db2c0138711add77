#pragma once

// Whether an application-modal window is up, as the shell tells it: the model
// asks nothing of the screens. A computation due meanwhile waits until it is down.
// Main thread.
class ZVApplicationModalState {
public:
    static bool isModalWindowUp();
    static void setModalWindowUp(bool up);
};
