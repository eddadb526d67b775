// Compiles the umbrella header of the model on its own, so that every public header stands alone.
#include "ipdr/model.h"
