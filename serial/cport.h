// Unit CPort: the serial port component and everything it declares.
#pragma once

#include "serial/com_errors.h"
#include "serial/com_port.h"
#include "serial/com_settings.h"
#include "serial/com_thread.h"
#include "serial/com_types.h"
#include "serial/platform/wait_event.h"
