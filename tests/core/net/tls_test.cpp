#include "net_fixture.h"
