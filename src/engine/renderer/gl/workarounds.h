#pragma once

// What is done about faulty drivers. Each workaround has a setting that switches it off, tells from glConfig and
// glConfig2 whether it applies, and logs when it does. None of them calls GL.

/// Sets what Mesa reads from the environment when it loads.
void GLimp_SetDriverEnvironment();

/// On an R600 under Mesa, switches Hyper-Z off in the environment; the driver must then be loaded again.
/// The vendors are not yet known at the first start, so it acts from the second on.
bool IsSdlVideoRestartNeeded();

// Whether to use a feature that its own setting does or does not want.
bool GLimp_AllowTextureGather(bool wanted);
bool GLimp_AllowHalfFloatVertex(bool wanted);
bool GLimp_AllowBindlessTexture(bool wanted);

bool GLimp_Rgba16BlendIsMisdetected();
bool GLimp_WantFirstProvokingVertex();
bool GLimp_AllowExtFramebuffers();
