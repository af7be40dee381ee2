#include "resources/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the collection's initialiser at the scope it is used in, so it must
// not be used inside a namespace.
static void initTranslationCollection()
{
    Q_INIT_RESOURCE(translations);
}

namespace resources {

void initTranslations()
{
    initTranslationCollection();
}

} // namespace resources
