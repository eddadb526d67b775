// What the user-agent layer does without being asked request by request.
#pragma once

// Makes every registration due (after a broken TCP connection). The caller holds the
// layer lock.
void sua_register_force_refresh();
