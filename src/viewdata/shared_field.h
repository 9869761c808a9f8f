// Fields of the view record that the window thread and the worker thread
// both touch without a message between them are read and written whole
// through these two functions: relaxed atomics, so a double is never torn.
// Ordering still comes from the queues.
#pragma once

#include <atomic>

template <class T>
T SharedLoad(const T& field)
{
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <class T>
void SharedStore(T& field, T value)
{
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}
