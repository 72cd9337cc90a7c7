#include "facet/plugin/plugins.h"
