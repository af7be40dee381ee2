#include "resources/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the collection's initialiser at the scope it is used in, so it must
// not be used inside a namespace.
static void initCollections()
{
    Q_INIT_RESOURCE(icons);
    Q_INIT_RESOURCE(translations);
}

namespace resources {

void init()
{
    initCollections();
}

} // namespace resources
