// Unreduce (methods 2 to 5).
#pragma once

void unreduce_member();
