// The story: an evening in a garden, a lantern, a memory and one choice.
// Text is typed into the message window mw over its frame; \msg waits for the typing to end
// and \clk for the reader.

@@scene1
// Everything the reader may use in a scene is unlocked: saving, auto, skip.
\scp,sys\lk,0
\cal,visits=visits+1
\cal,route=0
\scp,bg\l,"bg\garden.png"\p,0,0,0\e,1
\scp,snd[0]\l,"bgm\garden.ogg"\v,0,0\p,1\v,200,2000
\scp,eff\fdi,2,1000,$FF000000,0
\wait,1000
// The window: its frame picture, and the text typed above it. Voices play on stream channel 1,
// the music keeps channel 0.
\scp,frame\l,"sys\window.png"\p,20,425,800\a,0,0\e,1\a,230,300
\scp,mw\p,20,425,810\ts,24,12,740,156\sc,1\e,1
\wait,300
\scp,mw\cc\t,{[s,26,26][pi,0,16][rs,13,13][rp,0,-15]夕暮れの庭に、ひとつの[rb,灯,あかり]がともる。[n][s,18,18](In the garden at dusk, a single lantern is lit.)[s]}\msg\clk

// A character with alpha eases in from the right, and speaks: her animation listens to the
// voice channel and opens her mouth while the voice is loud.
\scp,chr\l,"chr\hana.b"\sc,1\p,560,90,500\a,0,0\e,1\m,"talk"
\scp,chr\mm,2\p,430,90,500,800\a,255,800
\wait,800
\scp,mw\cc\ac,"ハナ"\wf,"voice\hana01.ogg",1\t,{【ハナ】「こんばんは。[w,400]今日は[spd,150]ゆっくり[spd]話そうね。」[n][s,18,18]"Good evening. Let's talk slowly tonight."[s]}\msg\clk

// An animated object: fireflies over the garden, and a chime.
\scp,spark\l,"anime\firefly.b"\p,120,140,600\e,1\m,"float"
\scp,dsnd[0]\l,"se\chime.ogg"\p,0
\scp,mw\cc\ac,""\t,{[rb,蛍,ほたる]が舞いはじめた。[w,300]ひとつ、[w,300]ふたつ……[n][s,18,18](Fireflies begin to dance: one, two...)[s]}\msg\clk

// The camera drifts to the lantern and zooms in, then returns.
\scp,cam\mm,2\p2,520,260,150,150,1500
\wait,1500
\scp,mw\cc\ac,"ハナ"\wf,"voice\hana02.ogg",1\t,{【ハナ】「ほら、[rb,灯籠,とうろう]の中に何か見える。」[n][s,18,18]"Look, something is inside the stone lantern."[s]}\msg\clk
\scp,cam\mm,1\p2,400,300,100,100,1000
\wait,1000

// A memory, seen through an image effect (the garden loses its colour) and a motion movie,
// brought in by a rule fade.
\scp,eff\c
\scp,bg\flt,0,"chroma,-85"
\scp,film\l,"movie\memory.m"\p,240,110,700\e,1
\scp,eff\fdi,0,800,"rule\wipe.png"
\wait,800
\scp,mw\cc\ac,""\t,{[spd,80]遠い夏の記憶。[spd]小さな手が、光を追いかけていた。[n][s,18,18](A memory of a distant summer: small hands chasing the light.)[s]}\msg\clk
// Back to the evening: a plain cross-fade from the memory.
\scp,eff\c
\scp,film\d,1
\scp,bg\flt,0,""
\scp,eff\fdi,0,800
\wait,800

// The choice: two buttons; the story goes on where the reader points.
\scp,mw\cc\ac,"ハナ"\wf,"voice\hana03.ogg",1\t,{【ハナ】「池と丘、どちらへ行く？」[n][s,18,18]"The pond or the hill?"[s]}\msg
\scp,c_left\l,"sys\choice.b"\ts,10,10,290,40\p,80,300,950\ui,1\t,{[s,20,20][p,20,5]池へ  To the pond}\e,1
\scp,c_right\l,"sys\choice.b"\ts,10,10,290,40\p,420,300,950\ui,2\t,{[s,20,20][p,20,5]丘へ  To the hill}\e,1
@@!choose
\scp,c_left,c_right
\btn
\if,ResultBtnInt[0]==1\then\cal,route=1\fi
\if,ResultBtnInt[0]==2\then\cal,route=2\fi
\if,route==0\then\jmp,@@!choose,self\fi
\scp,dsnd[0]\l,"se\select.ogg"\p,0
\scp,c_left\d,1
\scp,c_right\d,1
\if,route==1\then\jmp,@@pond,self\fi
\jmp,@@hill,self

@@pond
// A rule fade to the pond.
\scp,eff\c
\scp,spark\d,1
\scp,bg\l,"bg\pond.png"\e,1
\scp,chr\p,300,90,500
\scp,eff\fdi,0,1200,"rule\wipe.png"
\wait,1200
\scp,mw\cc\ac,"ハナ"\wf,"voice\hana04.ogg",1\t,{【ハナ】「水の[rb,面,おもて]に、月がふたつ。」[n][s,18,18]"Two moons on the water."[s]}\msg\clk
\cal,pond=pond+1
\jmp,@@ending,self

@@hill
// A colour fade through black to the hill.
\scp,eff\fdo,2,700,$FF000000,0
\wait,700
\scp,spark\d,1
\scp,bg\l,"bg\hill.png"\e,1
\scp,chr\p,180,90,500
\scp,eff\fdi,2,700,$FF000000,0
\wait,700
\scp,mw\cc\ac,"ハナ"\wf,"voice\hana05.ogg",1\t,{【ハナ】「町の灯が、[w,300]星みたい。」[n][s,18,18]"The town lights look like stars."[s]}\msg\clk
\cal,hill=hill+1
\jmp,@@ending,self

@@ending
// The animated transition into the ending, the music fades, and the title returns.
\scp,eff\c
\scp,chr\a,0,0
\scp,frame\a,0,0
\scp,mw\cc\d,1
\scp,bg\l,"bg\title.png"\e,1
\scp,eff\fdi,1,1500,"anime\curtain.b"
\wait,1500
\scp,snd[0]\v,0,2000
\scp,frame\a,230,300
\scp,mw\e,1
\scp,mw\cc\ac,""\t,{[spd,60]おしまい。[w,500]  -- The End --}\msg\clk
\scp,eff\fdo,2,1000,$FF000000,0
\wait,1000
\scp,snd[0]\s,0
\go,@@title,"script\title.s"
