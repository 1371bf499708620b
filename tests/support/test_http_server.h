#pragma once

#include "loopback_http_server.h"

// Tests talk to the same loopback server the vendor stand-in is built on.
using TestHttpServer = LoopbackHttpServer;
