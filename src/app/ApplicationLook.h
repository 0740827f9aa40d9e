#pragma once
// The program's looks, by their historic command ids: the desktop's own, a light and a dark
// one. A profile may hold the id of a look this program lacks (the older program had more):
// it reads as the light look.
#include <QColor>

int KnownLook(int lookId);
// Sets the application's style and palette of a known look.
void SetApplicationLook(int lookId);
// The background of the documents area in a look, once SetApplicationLook has set it.
QColor DocumentsBackground(int lookId);
