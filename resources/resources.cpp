#include "resources/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the collection's initialiser at the scope it is used in, so it must
// not be used inside a namespace.
static void initIconCollection()
{
    Q_INIT_RESOURCE(icons);
}

namespace resources {

void init()
{
    initIconCollection();
    initTranslations();
}

} // namespace resources
