/*
 * Runs one text buffer through its table of operations, from empty to cleared, checking text,
 * length and capacity. The steps build on each other, so a change to one alters what later lines
 * expect.
 */
#include "dante/library/dapi/dapi_text_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Uses the stored length instead of the terminator, so zero bytes inside the text are compared
    // too.
    std::string text (const dapi_text_buffer& b) { return b.data == nullptr ? std::string() : std::string ((const char*) b.data, b.length); }
}

TEST (DapiTextBuffer, EditsKeepATerminatedTextAndCapacityDoubles)
{
    const dapi_text_buffer_ops* ops = dapi_text_buffer_get_ops();
    dapi_text_buffer b {};
    EXPECT_TRUE (ops->is_empty (&b));
    ASSERT_EQ (ops->insert (&b, 0, "host", 4), AUD_SUCCESS);
    EXPECT_EQ (ops->capacity (&b), 4u) << "doubles from 1 until it fits";
    ASSERT_EQ (ops->insert (&b, 4, ".lan", 4), AUD_SUCCESS);
    // Length and capacity are both 8 here, so the terminator is not counted in the capacity. One
    // more byte makes 9 and doubles it to 16.
    EXPECT_EQ (ops->capacity (&b), 8u);
    ASSERT_EQ (ops->insert_byte (&b, 0, '>'), AUD_SUCCESS);
    EXPECT_EQ (ops->capacity (&b), 16u);
    EXPECT_EQ (text (b), ">host.lan");
    EXPECT_EQ (b.data[b.length], 0);
    ASSERT_EQ (ops->erase (&b, 5, 4), AUD_SUCCESS);
    ASSERT_EQ (ops->erase_byte (&b, 0), AUD_SUCCESS);
    EXPECT_STREQ ((const char*) b.data, "host");
    EXPECT_EQ (ops->erase (&b, 2, 3), AUD_ERR_INVALIDPARAMETER) << "past the end";
    EXPECT_EQ (ops->insert (&b, 9, "x", 1), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (ops->at (&b, 4), nullptr);
    ASSERT_EQ (ops->resize (&b, 6), AUD_SUCCESS);
    EXPECT_EQ (text (b), std::string ("host\0\0", 6));
    ASSERT_EQ (ops->shrink_to_fit (&b), AUD_SUCCESS);
    EXPECT_EQ (ops->capacity (&b), 6u);
    ASSERT_EQ (ops->assign (&b, "user", 4), AUD_SUCCESS);
    EXPECT_EQ (text (b), "user");
    ops->clear (&b);
    EXPECT_EQ (b.data, nullptr);
    EXPECT_EQ (ops->length (&b), 0u);
    ops->free (&b);
}
