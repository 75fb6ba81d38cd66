// Round window corners.
#pragma once

class QWidget;

namespace app {

/// Clips the window to a rectangle whose corners are quarter ellipses `radius` pixels across.
void RoundFormCorners(QWidget* form, double radius);

} // namespace app
