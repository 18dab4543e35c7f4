// The story: an evening in a garden, a lantern, and one choice.
// Text is typed into the message window mw; \msg waits for the typing, \clk for the reader.

@@scene1
\scp,sys\qs
\cal,visits=visits+1
\cal,route=0
\scp,bg\l,"bg/garden.png"\p,0,0,0\e,1
\scp,snd[0]\l,"bgm/garden.ogg"\v,0,0\p,1\v,200,2000
\scp,eff\fdi,0,1000
\wait,1000
\scp,mw\l,"sys/window.png"\p,20,430,800\ts,24,20,736,150\a,0,0\e,1\a,255,300
\scp,mw\ac,ナレーション\t,{夕暮れの庭に、ひとつの[rb,灯,あかり]がともる。}\msg\clk
\scp,mw\cc\t,{(In the garden at dusk, a single lantern is lit.)}\msg\clk

// A character with alpha eases in from the right.
\scp,chr\l,"chr/hana.png"\p,560,90,500\a,0,0\e,1
\scp,chr\mm,2\p,430,90,500,800\a,255,800
\wait,800
\scp,mw\cc\ac,ハナ\wf,"voice/hana01.ogg",1\t,{「こんばんは。[w,400]今日は[spd,120]ゆっくり[spd]話そうね。」}\msg\clk
\scp,mw\cc\t,{"Good evening. Let's talk slowly tonight."}\msg\clk

// An animated object: fireflies over the garden.
\scp,spark\l,"anime/firefly.b"\p,120,140,600\e,1\m,"float"
\scp,dsnd[0]\l,"se/chime.wav"\p,0
\scp,mw\cc\ac,ナレーション\t,{[rb,蛍,ほたる]が舞いはじめた。[w,300]ひとつ、[w,300]ふたつ……}\msg\clk

// The camera drifts to the lantern and zooms in, then returns.
\scp,cam\mm,2\p2,520,260,150,150,1500
\wait,1500
\scp,mw\cc\ac,ハナ\wf,"voice/hana02.ogg",1\t,{「ほら、[rb,灯籠,とうろう]の中に何か見える。」}\msg\clk
\scp,cam\mm,1\p2,400,300,100,100,1000
\wait,1000

// A memory, seen through an image effect and a motion movie.
\scp,eff\c,65535
\scp,bg\flt,0,"chroma,15"
\scp,film\l,"movie/memory.m"\p,240,120,700\e,1
\scp,eff\fdi,0,800,"rule/wipe.png"
\wait,800
\scp,mw\cc\ac,ナレーション\t,{[spd,80]遠い夏の記憶。[spd]小さな手が、光を追いかけていた。}\msg\clk
\scp,mw\cc\t,{(A memory of a distant summer: small hands chasing the light.)}\msg\clk
\scp,film\d,1
\scp,bg\flt,0,""
\scp,eff\fdo,2,600,$FFFFFFFF,0
\wait,600
\scp,eff\fdi,2,600,$FFFFFFFF,0
\wait,600

// The choice.
\scp,mw\cc\ac,ハナ\wf,"voice/hana03.ogg",1\t,{「池と丘、どちらへ行く?」 (The pond or the hill?)}\msg
\scp,c_left\l,"sys/choice.b"\ts,10,10,290,40\p,80,300,950\ui,1\t,{池へ  To the pond}\e,1
\scp,c_right\l,"sys/choice.b"\ts,10,10,290,40\p,420,300,950\ui,2\t,{丘へ  To the hill}\e,1
@@!choose
\scp,c_left,c_right
\btn
\if,ResultBtnInt[0]==1\then\cal,route=1\fi
\if,ResultBtnInt[0]==2\then\cal,route=2\fi
\if,route==0\then\jmp,@@!choose,self\fi
\scp,dsnd[0]\l,"se/select.wav"\p,0
\scp,c_left\d,1
\scp,c_right\d,1
\if,route==1\then\jmp,@@pond,self\fi
\jmp,@@hill,self

@@pond
// Rule fade to the pond.
\scp,eff\c,65535
\scp,spark\d,1
\scp,bg\l,"bg/pond.png"
\scp,chr\p,300,90,500
\scp,eff\fdi,0,1200,"rule/wipe.png"
\wait,1200
\scp,mw\cc\ac,ハナ\wf,"voice/hana04.ogg",1\t,{「水の[rb,面,おもて]に、月がふたつ。」}\msg\clk
\scp,mw\cc\t,{"Two moons on the water."}\msg\clk
\jmp,@@ending,self

@@hill
// A colour fade through black to the hill.
\scp,eff\fdo,2,700,$FF000000,0
\wait,700
\scp,spark\d,1
\scp,bg\l,"bg/hill.png"
\scp,chr\p,180,90,500
\scp,eff\fdi,2,700,$FF000000,0
\wait,700
\scp,mw\cc\ac,ハナ\wf,"voice/hana05.ogg",1\t,{「町の灯が、[w,300]星みたい。」}\msg\clk
\scp,mw\cc\t,{"The town lights look like stars."}\msg\clk
\jmp,@@ending,self

@@ending
// The animated transition into the ending, the music fades, and the title returns.
\scp,eff\c,65535
\scp,chr\a,0,0
\scp,bg\l,"bg/title.png"
\scp,eff\fdi,1,1500,"anime/curtain.b"
\wait,1500
\scp,snd[0]\v,0,2000
\scp,mw\cc\ac,\t,{[spd,60]おしまい。[w,500]  -- The End --}\msg\clk
\scp,eff\fdo,0,1000
\wait,1000
\scp,mw\d,1
\scp,snd[0]\s,0
\go,@@title,"script\title.s"
