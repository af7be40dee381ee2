#pragma once

namespace resources {

// Registers the icons and the translations. The collections live in a static library, whose
// unreferenced objects the linker drops; calling this keeps them in every program that uses it.
void init();

} // namespace resources
