// Colour arithmetic of the environment and its planets.
#pragma once

namespace Env {

// out = a + (b - a) * t, per component of three.
template <class A, class B, class T, class R>
void lerp3(A const* a, B const* b, T t, R* out)
{
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<R>(a[k] + (b[k] - a[k]) * t);
}

}  // namespace Env
