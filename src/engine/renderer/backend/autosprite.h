#pragma once

/// Turns each quad of the batch, which is in the CPU arrays, towards the viewer as it is copied into the streaming
/// buffers: mode 1 makes squares that face the view plane, any other keeps each quad's long axis and turns it about
/// that. A batch that is not all quads is dropped with a warning.
void Tess_AutospriteDeform(int mode);
