#pragma once

// The operating-system facilities in one include.
#include "platform/os/Application.h"
#include "platform/os/OsSystem.h"
#include "platform/os/Screen.h"
#include "platform/os/SystemUrlOpener.h"
#include "platform/os/UrlOpener.h"
