#pragma once
// Running a piece of code on the main thread from anywhere. On the main thread both run the
// code at once in the caller's stack. From another thread UI waits until the main thread has
// run it, and an exception it throws is rethrown in the calling thread; UIQueue posts it and
// returns at once (an exception it throws goes to the application's exception handler).
//
// A worker calling UI while the main thread waits for that worker without processing events
// would deadlock: the main thread's waits process events.

#include <functional>

namespace resbok {

bool IsMainThread();
void UI(const std::function<void()>& proc);
void UIQueue(std::function<void()> proc);

} // namespace resbok
