#pragma once

namespace resources {

// Register the collections. They live in static libraries, whose unreferenced objects the linker
// drops; calling these keeps them in every program that uses them.
// The translations, on the model floor: the console tools speak the user's language too.
void initTranslations();
// The icons and the translations, for the window program.
void init();

} // namespace resources
