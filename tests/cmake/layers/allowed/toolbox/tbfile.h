// A Toolbox header.
#pragma once
