// Reading the program's window as a screen reader does: a private D-Bus
// session bus that starts the accessibility bus on demand (as a desktop
// session does), and a walk of the program's objects on it (AT-SPI).
//
//   SessionBus bus;                         // DBUS_SESSION_BUS_ADDRESS set
//   std::string why = A11yUnavailable(bus); // "" when the bus runs
//   ... start the program with that address, then atspi_init() ...
//   AtspiAccessible *app = FindA11yApp("tolkara");
#pragma once

#include <atspi/atspi.h>

#include <string>
#include <vector>

#include "run_program.h"

// A private D-Bus session bus for one test.  While it lives,
// DBUS_SESSION_BUS_ADDRESS names it; its end ends what it started.
class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;
    const std::string &Address() const { return address_; }
    // Starts the accessibility bus by asking the session bus for it
    // (org.a11y.Bus activates the launcher).  Its address, or "" with
    // *why saying what went wrong.
    std::string StartA11yBus(std::string *why) const;

private:
    std::string dir_, address_, saved_;
    bool hadSaved_ = false;
    Subprocess daemon_;
};

// Why no accessibility bus can run here (a test skips with it), or "" once
// it runs on the session bus.
std::string A11yUnavailable(const SessionBus &bus);

struct A11yNode {
    std::string role, name, description;
    std::string text; // the Text interface's content
    std::vector<std::string> labelledBy; // names of the labels tied to it
    int depth = 0;
    bool showing = false;
    AtspiRect box{}; // screen coordinates, when it has the Component interface
    bool hasBox = false;
};

// Reads every object below a as a screen reader does when it walks the
// window: role, name, description, labels, state and, where there is one,
// place and text.
void WalkA11y(AtspiAccessible *a, int depth, std::vector<A11yNode> &out);

// The walk as text, one object a line, indented by depth (for messages).
std::string A11yTree(const std::vector<A11yNode> &nodes);

// The program's application object on the accessibility bus, or null.
AtspiAccessible *FindA11yApp(const char *name);

// The first object below a (a itself included) of that role and name, a
// reference the caller releases; null when there is none.
AtspiAccessible *FindA11y(AtspiAccessible *a, const std::string &role, const std::string &name);

std::vector<std::string> NamesOfRole(const std::vector<A11yNode> &nodes, const std::string &role);

// The first node of that role and name, or null.
const A11yNode *NodeOf(const std::vector<A11yNode> &nodes, const std::string &role, const std::string &name);

bool Has(const std::vector<std::string> &v, const std::string &s);
