// Resource ids of kvShellExt.dll.
#pragma once

#define IDI_PAGE_FILE 101  // the .lcd file type's icon
