/*
 * Holds one flag for the whole process, false until setModalWindowUp is first called with true.
 */
#include "library/ZVApplicationModalState.h"

namespace {

bool& modalWindowUp()
{
    static bool up = false;
    return up;
}

} // namespace

bool ZVApplicationModalState::isModalWindowUp()
{
    return modalWindowUp();
}

void ZVApplicationModalState::setModalWindowUp(bool up)
{
    modalWindowUp() = up;
}
