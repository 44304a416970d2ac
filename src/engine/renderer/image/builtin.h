#pragma once

/// Makes all of trImages.
void R_CreateBuiltinImages();

/// The part of them that is drawn into; which they are depends on the features in use.
void R_CreateTargetImages();
