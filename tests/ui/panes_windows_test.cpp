#include "headless_window.h"

#include <gtest/gtest.h>
