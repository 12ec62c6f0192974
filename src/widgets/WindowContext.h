#pragma once
// What every window is given when AppContext creates it: the account state and the
// navigator to the other panes. A window knows no other window through it.
class Navigator;
class Session;

struct WindowContext {
  Session& session;
  Navigator& navigator;
};
