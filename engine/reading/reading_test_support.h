// What the reading tests share.
#pragma once

#include <gtest/gtest.h>

// A build without MeCab has nothing to read with; a build with it must load it.
#ifdef SORINA_HAVE_MECAB
#define READING_NEEDS_MECAB() (void)0
#else
#define READING_NEEDS_MECAB() GTEST_SKIP() << "built without MeCab"
#endif
