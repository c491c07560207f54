#include <UT/UT_OpStatus.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> theHeard;

void listen(void* data, int state, double oldValue, double newValue)
{
    theHeard.push_back(std::string(static_cast<const char*>(data)) + " " + std::to_string(state) + " " +
                       std::to_string(static_cast<int>(oldValue)) + "->" + std::to_string(static_cast<int>(newValue)));
}
} // namespace

TEST(UT_OpStatus, ValuesAdvanceThroughTheirRange)
{
    UT_OpStatus status;
    theHeard.clear();
    status.addListener(listen, const_cast<char*>("a"));
    status.addListener(listen, const_cast<char*>("a")); // the same pair: kept once
    status.setRange(1, 100);
    status.setValue(100); // 1 -> 100: 99
    status.setValue(1);   // wraps: (1 - 1) + (100 - 100) + 1
    status.setValue(1);   // no advance: nobody hears of it
    EXPECT_EQ(status.total(), 100);
    EXPECT_EQ(theHeard, (std::vector<std::string>{"a 1 1->100", "a 1 100->1"}));
    status.clearTotal();
    EXPECT_EQ(status.total(), 0);

    status.removeListener(listen, const_cast<char*>("a"));
    status.setValue(5);
    EXPECT_EQ(theHeard.size(), 2u);
    EXPECT_EQ(status.total(), 4);
    EXPECT_EQ(status.current(), 5.0);
}

TEST(UT_OpStatus, StatesAndTheStateFourFlag)
{
    UT_OpStatus status;
    theHeard.clear();
    status.addListener(listen, const_cast<char*>("b"));
    status.setState(1);
    status.setState(1);
    status.setState(3);
    EXPECT_EQ(status.stateOneCount(), 2);
    EXPECT_EQ(status.state(), 3);
    EXPECT_TRUE(theHeard.empty()); // only 4 is told

    status.setState(4);
    EXPECT_TRUE(status.stateFourFlag());
    EXPECT_EQ(theHeard, (std::vector<std::string>{"b 4 1->1"}));
    status.setValue(1); // rounds to 1: kept
    EXPECT_TRUE(status.stateFourFlag());
    status.setValue(1.4);
    EXPECT_TRUE(status.stateFourFlag());
    status.setValue(2);
    EXPECT_FALSE(status.stateFourFlag());
}

TEST(UT_OpStatus, ConditionsAndTheInterruptHook)
{
    UT_OpStatus status;
    EXPECT_TRUE(status.allConditionsHold());
    static std::vector<int> asked;
    asked.clear();
    auto yes = [](void* data) -> uint8_t { asked.push_back(*static_cast<int*>(data)); return 1; };
    auto no = [](void* data) -> uint8_t { asked.push_back(*static_cast<int*>(data)); return 0; };
    int one = 1, two = 2, three = 3;
    status.addCondition(yes, &one);
    status.addCondition(no, &two);
    status.addCondition(yes, &three);
    status.addCondition(yes, &one);
    EXPECT_FALSE(status.allConditionsHold());
    EXPECT_EQ(asked, (std::vector<int>{1, 2})); // stops at the first that fails
    status.removeCondition(no, &two);
    asked.clear();
    EXPECT_TRUE(status.allConditionsHold());
    EXPECT_EQ(asked, (std::vector<int>{1, 3}));

    int calls = 0;
    UT_OpStatus::notifyInterrupt(); // no hook: nothing
    UTsetOpStatusInterruptHook([](void* data) { ++*static_cast<int*>(data); }, &calls);
    UT_OpStatus::notifyInterrupt();
    UTsetOpStatusInterruptHook(nullptr, nullptr);
    UT_OpStatus::notifyInterrupt();
    EXPECT_EQ(calls, 1);

    EXPECT_EQ(UTopStatus(), UTopStatus());
    EXPECT_EQ(UTopStatus()->state(), 1);
}
