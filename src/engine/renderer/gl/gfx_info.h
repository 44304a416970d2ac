#pragma once

/// Logs a report of the driver, the context, the limits and the features in use.
void GfxInfo_f();
