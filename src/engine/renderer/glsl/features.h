#pragma once

/// Sets the feature flags of glConfig2 from the settings. What the driver cannot carry goes off with a warning.
void EnableAvailableFeatures();
