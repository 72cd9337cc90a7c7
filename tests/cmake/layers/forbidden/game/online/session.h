// A front-end header.
#pragma once
