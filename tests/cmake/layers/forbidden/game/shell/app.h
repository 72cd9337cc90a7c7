// A game header.
#pragma once
