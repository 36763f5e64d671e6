#pragma once

// Releases a device object the renderer holds and forgets it; a null pointer is left alone.
template <class T>
void ReleaseAndClear(T*& object) {
    if (object) object->Release();
    object = nullptr;
}
