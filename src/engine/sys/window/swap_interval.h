#pragma once

/// Asks for a swap every |interval| vertical blanks (0: at once; negative: adaptive), and for less and less, with a
/// warning each time, while it is refused. The caller must hold the context. `request` answers 0 when it accepts.
void GLimp_NegotiateSwapInterval(int interval, int (*request)(int interval));
