/*
 * Checks how a JSON event becomes an input request and how the event that ends one is recognised.
 * A table feeds fromEvent with complete, incomplete and foreign values and compares both the
 * presence of a result and its kind, while a second test asks isDone directly. An event needs the
 * right type to give a request, but its kind is lenient: an absent or unknown one means a single
 * line.
 */
#include "R/RInputRequest.h"

#include <gtest/gtest.h>

using vesk::JSONValue;
using vesk::RInputRequest;

TEST(RInputRequest, FromEventTable)
{
    using Kind = RInputRequest::Kind;
    struct Case { const char *name; JSONValue event; std::optional<Kind> kind; };
    const Case cases[] = {
        {"line", JSONValue::object({{"type", "input"}, {"kind", "line"}}), Kind::Line},
        {"lines", JSONValue::object({{"type", "input"}, {"kind", "lines"}}), Kind::Lines},
        {"no kind", JSONValue::object({{"type", "input"}}), Kind::Line},
        {"kind a number", JSONValue::object({{"type", "input"}, {"kind", 2}}), Kind::Line},
        {"kind another text", JSONValue::object({{"type", "input"}, {"kind", "Lines"}}), Kind::Line},
        {"type in another case", JSONValue::object({{"type", "Input"}, {"kind", "lines"}}), std::nullopt},
        {"type not a text", JSONValue::object({{"type", 1}}), std::nullopt},
        {"no type", JSONValue::object({{"kind", "line"}}), std::nullopt},
        {"other event", JSONValue::object({{"type", "input_done"}}), std::nullopt},
        {"not an object", JSONValue::array({"input"}), std::nullopt},
        {"a text", JSONValue("input"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto request = RInputRequest::fromEvent(c.event);
        // Fatal on purpose: the block below dereferences c.kind, which is valid only if both sides
        // agree that there is a request.
        ASSERT_EQ(request.has_value(), c.kind.has_value());
        if (request) {
            EXPECT_EQ(request->kind, *c.kind);
            EXPECT_EQ(request->readsSeveralLines(), *c.kind == Kind::Lines);
        }
    }
}

TEST(RInputRequest, IsDone)
{
    EXPECT_TRUE(RInputRequest::isDone(JSONValue::object({{"type", "input_done"}})));
    EXPECT_FALSE(RInputRequest::isDone(JSONValue::object({{"type", "input"}})));
    // The text counts under the type key alone, not under another key or as a bare value.
    EXPECT_FALSE(RInputRequest::isDone(JSONValue::object({{"kind", "input_done"}})));
    EXPECT_FALSE(RInputRequest::isDone(JSONValue("input_done")));
    EXPECT_FALSE(RInputRequest::isDone(JSONValue()));
}
